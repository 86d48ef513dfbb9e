model M
  String s = "ÿ";
end M;
