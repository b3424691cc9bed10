      *================================================================
      * BNKNIGHT: the nightly batch. Applies interest, posts the day's
      * standing orders and runs the report the parameter file names.
      *================================================================
       IDENTIFICATION DIVISION.
       PROGRAM-ID. BNKNIGHT.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT PARM-FILE ASSIGN TO 'NIGHT.PRM'
               ORGANIZATION IS LINE SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  PARM-FILE.
       01  PARM-RECORD             PIC X(8).
       WORKING-STORAGE SECTION.
       01  WS-CALC-PGM             PIC X(8).
       01  WS-REPORT-PGM           PIC X(8).
       01  WS-POSTING              PIC X(100).
       01  WS-RATE                 PIC S9(3)V9(4) COMP-3.
       PROCEDURE DIVISION.
       MAIN-PARA.
           MOVE 'BNKRATE' TO WS-CALC-PGM.
           CALL WS-CALC-PGM USING WS-POSTING WS-RATE.
           CALL 'BNKPOST' USING WS-POSTING.
      * The report program is named in the parameter file: no literal
      * of this program says which one it is.
           OPEN INPUT PARM-FILE.
           READ PARM-FILE INTO WS-REPORT-PGM.
           CLOSE PARM-FILE.
           CALL WS-REPORT-PGM.
           STOP RUN.
