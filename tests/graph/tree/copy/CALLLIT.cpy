           CALL 'SUBB'.
