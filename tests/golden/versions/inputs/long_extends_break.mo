model extends M(break x)
end M;
