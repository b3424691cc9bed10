       IDENTIFICATION DIVISION.
       PROCEDURE DIVISION.
           CALL 'A,B'.
           CALL WS-PGM, USING WK-AREA.
           CALL 'PLAIN'.
