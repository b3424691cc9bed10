           CALL 'SUBC'.
