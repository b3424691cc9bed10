      *================================================================
      * BNKPOST: posts one transfer. Online programs LINK to it, the
      * nightly batch CALLs it.
      *================================================================
       IDENTIFICATION DIVISION.
       PROGRAM-ID. BNKPOST.
       ENVIRONMENT DIVISION.
       CONFIGURATION SECTION.
       REPOSITORY.
           FUNCTION BNKDAYS.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-RATE                 PIC S9(3)V9(4) COMP-3.
       01  WS-DAYS                 PIC S9(9) COMP.
       01  WS-ABEND-CODE           PIC S9(9) COMP VALUE 4001.
       01  WS-TIMING               PIC S9(9) COMP VALUE 1.
       LINKAGE SECTION.
       01  LK-POSTING              PIC X(100).
       PROCEDURE DIVISION USING LK-POSTING.
           CALL 'BNKRATE' USING LK-POSTING WS-RATE.
           IF WS-RATE < ZERO
      *        The runtime's abend service: no program of this tree.
               CALL 'CEE3ABD' USING WS-ABEND-CODE WS-TIMING
           END-IF.
      *    The days since the last posting: the tree's own function,
      *    which takes the runtime's INTEGER-OF-DATE.
           COMPUTE WS-DAYS = FUNCTION BNKDAYS(LK-POSTING(1:8)
                                              LK-POSTING(9:8)).
           CALL 'BNKLOG' USING LK-POSTING.
           GOBACK.
