      *================================================================
      * BNKDAYS: the days from one date (YYYYMMDD) to another, the
      * interest period of a posting. A user-defined function: BNKPOST
      * invokes it as FUNCTION BNKDAYS(...).
      *================================================================
       IDENTIFICATION DIVISION.
       FUNCTION-ID. BNKDAYS.
       DATA DIVISION.
       LINKAGE SECTION.
       01  LK-FROM                 PIC 9(8).
       01  LK-TO                   PIC 9(8).
       01  LK-DAYS                 PIC S9(9) COMP.
       PROCEDURE DIVISION USING LK-FROM LK-TO RETURNING LK-DAYS.
           COMPUTE LK-DAYS = FUNCTION INTEGER-OF-DATE(LK-TO)
                           - FUNCTION INTEGER-OF-DATE(LK-FROM).
           GOBACK.
       END FUNCTION BNKDAYS.
