       IDENTIFICATION DIVISION.
       PROCEDURE DIVISION.
           CALL 'X"Y'.
           CALL 'PLAIN'.
