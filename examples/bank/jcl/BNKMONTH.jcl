//BNKMONTH JOB (BANK),'MONTH END',CLASS=A,MSGCLASS=X
//*
//* Month end: post what is left of the month through the same PROC,
//* then print the control cards of the run.
//*
//POST     EXEC BNKBATCH,PROG=BNKPOST
//LISTING  EXEC PGM=IEBGENER
//SYSPRINT DD SYSOUT=*
//SYSUT2   DD SYSOUT=*
//SYSIN    DD DUMMY
//SYSUT1   DD DATA
 THESE CARDS ARE DATA, NOT STEPS:
//NOTASTEP EXEC PGM=BNKXFER
/*
