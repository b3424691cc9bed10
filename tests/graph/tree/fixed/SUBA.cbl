       IDENTIFICATION DIVISION.
       PROGRAM-ID. SUBA.
       AUTHOR. J. O'Grady.
       PROCEDURE DIVISION.
           DISPLAY 'IN SUBA'.
           CALL 'SUBC'.
           GOBACK.
