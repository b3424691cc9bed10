           CALL 'PLACEHOLDER'.
