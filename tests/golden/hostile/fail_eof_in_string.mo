model M
  String s = "never
closed;
end M;
