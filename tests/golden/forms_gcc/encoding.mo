model M
  String s = "café été";
end M;
