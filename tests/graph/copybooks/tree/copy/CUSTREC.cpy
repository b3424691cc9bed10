       01  CUST-REC.
           05  CUST-ID PIC X(8).
