       01  DEAD-REC.
       COPY DEADB.
