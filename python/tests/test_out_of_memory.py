"""Out of memory: MemoryError naming the stage and the way out in keywords."""
import subprocess
import sys
import textwrap

SCRIPT = textwrap.dedent("""
    import resource
    import numpy as np
    import graphmatch
    rng = np.random.default_rng(3)
    p1, p2 = rng.uniform(0, 100, (10, 2)), rng.uniform(0, 100, (250, 2))
    graphmatch.match_points(p1, p2)  # loads everything before the limit
    # 150 MB beyond what the interpreter already holds; all of set 2's
    # triangles need about 210 MB.
    in_use = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    limit = in_use + (150 << 20)
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    try:
        graphmatch.match_points(p1, p2)
    except MemoryError as e:
        print(e)
""")


def test_memory_error_names_the_stage_and_keywords():
    done = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    text = done.stdout.strip()
    assert text.startswith("out of memory describing set 2's triangles (about "), text
    assert "give a smaller set 2, or sample its triangles: all_triples_max_points=0, sampled_descriptors=" in text
