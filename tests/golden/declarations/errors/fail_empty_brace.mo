model M
  annotation(Icon(graphics = {}));
end M;
