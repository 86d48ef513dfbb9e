model M
end N;
