model M
  String s = "﻿";
end M;
