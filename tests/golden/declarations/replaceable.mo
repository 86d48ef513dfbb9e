model M
  replaceable model N = Q constrainedby P(k) "doc";
  replaceable Real x constrainedby R;
end M;
