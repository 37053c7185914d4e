#!/usr/bin/env python3
"""A parameter sweep of synthetic matching problems through Dask.

Every combination of noise, outlier count and trial is matched with each
method; the results table is written as CSV. By default the problems run on a
local cluster of worker processes; give --scheduler to use a running cluster
(each worker needs graphmatch installed, which is checked first), or --serial
to run without Dask. A worker that dies costs only time: its tasks are rerun
elsewhere, and the table is the same.

    python3 sweep_on_dask.py --noise 0,0.01,0.02 --outliers 0,5 --trials 20 -o sweep.csv
    python3 sweep_on_dask.py --scheduler tcp://10.0.0.5:8786 --trials 500 -o sweep.csv
"""
import argparse
import os
import sys

from graphmatch import sweep


def numbers(kind):
    return lambda text: [kind(item) for item in text.split(",") if item]


def usable_cores():
    """The cores this process may run on (its affinity mask, as set by taskset
    or a batch system), or all of the machine's where that is not known."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # no affinity masks on macOS and Windows
        return os.cpu_count() or 1


def progress_bar(done, total, width=40):
    filled = width * done // total
    sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total}")
    if done == total:
        sys.stderr.write("\n")
    sys.stderr.flush()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--noise", type=numbers(float), default=[0.0, 0.01, 0.02],
                        help="noise levels, comma-separated (default 0,0.01,0.02)")
    parser.add_argument("--outliers", type=numbers(int), default=[0, 5],
                        help="outlier counts, comma-separated (default 0,5)")
    parser.add_argument("--trials", type=int, default=10, help="problems per setting (default 10)")
    parser.add_argument("--inliers", type=int, default=20, help="inliers per problem (default 20)")
    parser.add_argument("--methods", type=numbers(str), default=["walk", "power"],
                        help="walk, power or both (default walk,power)")
    parser.add_argument("--seed", type=int, default=1, help="first seed (default 1)")
    parser.add_argument("--points", default="uniform", choices=["uniform", "gaussian", "clustered"],
                        help="point distribution (default uniform)")
    parser.add_argument("--outliers-in", default="both", choices=["both", "second"],
                        help="where the outliers go (default both)")
    parser.add_argument("--overlap", type=float, default=1.0,
                        help="two views of one field sharing this share of their area (default 1)")
    parser.add_argument("--repeatability", type=float, default=1.0,
                        help="each field point kept in each view with this probability (default 1)")
    parser.add_argument("--catalogue", action="store_true",
                        help="set 2 a catalogue around set 1's field (with --outliers-in second)")
    parser.add_argument("-o", "--output", default="-", help="CSV file to write (default: standard output)")
    parser.add_argument("--scheduler", help="address of a Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, default=usable_cores(),
                        help="worker processes of the local cluster "
                             "(default: the cores this process may use, %(default)s)")
    parser.add_argument("--retries", type=int, default=2,
                        help="times a task that raised is run again (default 2); tasks of a worker that "
                             "died are rerun regardless")
    parser.add_argument("--serial", action="store_true", help="run in this process, without Dask")
    args = parser.parse_args(argv)
    if args.retries < 0:
        parser.error("--retries should be 0 or more")

    try:
        problems = sweep.parameter_grid(args.noise, args.outliers, args.trials, args.inliers, args.methods,
                                        args.seed, points=args.points, outliers_in=args.outliers_in,
                                        overlap=args.overlap, repeatability=args.repeatability,
                                        catalogue=args.catalogue)
    except ValueError as error:
        parser.error(str(error))
    # The bar goes to standard error, and only to a terminal: in a log file
    # its carriage returns would pile up into one long line.
    progress = progress_bar if sys.stderr.isatty() else None
    if args.serial:
        rows = sweep.run_serial(problems, progress)
    else:
        from distributed import Client, LocalCluster

        try:
            if args.scheduler:
                with Client(args.scheduler) as client:
                    rows = sweep.run_dask(problems, client, progress, retries=args.retries)
            else:
                with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, Client(cluster) as client:
                    rows = sweep.run_dask(problems, client, progress, retries=args.retries)
        except sweep.WorkerSetupError as error:
            # The message says what to install; a traceback would bury it.
            parser.exit(1, f"{parser.prog}: {error}\n")

    if args.output == "-":
        sweep.write_csv(rows, sys.stdout)
    else:
        with open(args.output, "w", newline="") as file:
            sweep.write_csv(rows, file)
        print(f"{len(rows)} results written to {args.output}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
