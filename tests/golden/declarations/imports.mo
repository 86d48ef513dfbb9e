package P
  import A.B.C;
  import A.B.*;
  import A.B . *;
  import S = A.B "doc";
end P;
