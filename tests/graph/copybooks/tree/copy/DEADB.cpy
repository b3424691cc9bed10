           05  DEAD-FIELD PIC X.
