      * NCCOPY: a copy member, no PROCEDURE DIVISION of its own.
       01  NC-AREA.
           05  NC-KEY              PIC X(8).
           05  NC-TEXT             PIC X(32).
