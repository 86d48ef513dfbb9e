model M
  Real x constrainedby R;
end M;
