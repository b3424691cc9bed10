           COPY CYCLEA.
           CALL 'SUBA'.
