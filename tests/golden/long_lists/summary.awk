# Sums up a written tree: its size, its first lines and last line, and how
# the argument-list nodes nest. Each list position must be one node, one
# level deeper than the one before.
{
  bytes += length($0) + 1
  if (NR <= 3) head[NR] = $0
  last = $0
  # The name stands right after the indentation, so its column gives the
  # depth.
  depth = index($0, "function_arguments")
  if (depth) {
    count++
    if (count == 2) step = depth - previous
    else if (count > 2 && depth - previous != step && !broken) broken = NR
    previous = depth
  }
}
END {
  print "bytes " bytes
  print "lines " NR
  print "function_arguments nodes " count
  if (step <= 0 || broken) print "not right-nested (line " broken ")"
  else print "each one " step " deeper than the one before"
  for (i = 1; i <= 3; i++) print head[i]
  print "..."
  print last
}
