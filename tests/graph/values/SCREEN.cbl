       IDENTIFICATION DIVISION.
       PROGRAM-ID. SCREEN.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-TO-PROGRAM               PIC X(08).
       01  WS-KEY                      PIC X(01).
       LINKAGE SECTION.
       01  DFHCOMMAREA.
           05  CA-FROM-PROGRAM         PIC X(08).
       PROCEDURE DIVISION.
           IF WS-KEY = '3'
               MOVE CA-FROM-PROGRAM TO WS-TO-PROGRAM
           ELSE
               MOVE 'MENU' TO WS-TO-PROGRAM
           END-IF
           EXEC CICS XCTL PROGRAM(WS-TO-PROGRAM) END-EXEC.
