      * A fragment with no PROGRAM-ID: its unit takes the file's name.
       PROCEDURE DIVISION.
           CALL 'AFTER'.
