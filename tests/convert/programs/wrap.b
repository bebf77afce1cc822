Pointer and cell wrap around on a tape of four cells (memory size 3)
with nested loops

<                         left of the first cell is the last cell
++++++++[>++++++++<-]     right of the last cell is the first: it gets 64
>+.                       A
<<                        back over the edge to the third cell
++++[>++++[>++++<-]<-]    nested loops add 64 to the first cell over the edge
>>-.                      byte 128
[-]-.                     below zero is byte 255
+                         above 255 is zero again
++++++++++.               line feed
