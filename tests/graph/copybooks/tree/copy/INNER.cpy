           05  INNER-FIELD PIC X.
