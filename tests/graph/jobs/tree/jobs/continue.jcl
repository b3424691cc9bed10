//CONT     JOB (ACCT),'CONTINUED',                                      00000100
//             CLASS=A,MSGCLASS=X                                       00000200
//* a comment record between two steps                                  00000300
//STEP01   EXEC PGM=PAYCALC,   the first program                        00000400
//* a comment record inside the continuation                            00000500
//   REGION=0M                                                          00000600
//STEP1B   EXEC PGM=PAYCALC,PARM='A LONG PARAMETER, WITH BLANKS        X00000700
//               AND MORE'                                              00000800
//STEP02   EXEC PGM=PAYTAX                                              00000900
