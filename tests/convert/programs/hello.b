Prints Hello World! and a line feed

++++++++++[>+++++++>++++++++++>+++>+<<<<-]   four cells get 70 100 30 10
>++.                  H
>+.                   e
+++++++..             l l
+++.                  o
>++.                  blank
<<+++++++++++++++.    W
>.                    o
+++.                  r
------.               l
--------.             d
>+.                   !
>.                    line feed
