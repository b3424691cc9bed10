      * The copybook folder's INQCUST, not the program of that name.
           CALL 'SUBA'.
