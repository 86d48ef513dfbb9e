operator record R end R;
