      * The rate fields BNKRATE took from its caller before it read its
      * own table; no program copies them any more.
       01  RATE-REQUEST.
           05  RATE-ACCOUNT-TYPE   PIC X(2).
           05  RATE-PERCENT        PIC 9(2)V9(4).
