       identification division.
       program-id. lowcase.
       procedure division.
           call 'suba'
           call "Subb" end-call
           exec cics xctl program('subc') end-exec
           goback.
