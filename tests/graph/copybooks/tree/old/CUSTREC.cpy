       01  CUST-REC-OLD.
           05  CUST-ID PIC X(6).
