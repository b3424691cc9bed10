      * ORDDATE: tells whether YYYYMMDD names a day of the calendar.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDDATE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-DAY-NUMBER           PIC S9(9) COMP.
       LINKAGE SECTION.
       01  LK-DATE                 PIC 9(8).
       01  LK-STATUS               PIC XX.
       PROCEDURE DIVISION USING LK-DATE LK-STATUS.
       MAIN-PARA.
           MOVE '00' TO LK-STATUS.
           IF FUNCTION TEST-DATE-YYYYMMDD(LK-DATE) NOT = ZERO
               MOVE '99' TO LK-STATUS
           ELSE
               COMPUTE WS-DAY-NUMBER =
                   FUNCTION INTEGER-OF-DATE(LK-DATE)
           END-IF.
           GOBACK.
