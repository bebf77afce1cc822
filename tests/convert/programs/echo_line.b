Echoes the first line of input and ends it with a line feed

,----------[          until a line feed
  ++++++++++.         give back the character
  ,----------
]
++++++++++.           line feed
