"""What the Python tests, the benchmarks and the help screenshot use to run
scrivel~ in the real Pd.

  pd       the Pd command line (its flags written once), running Pd and reading
           its console, and the one check of a console for problems; also the
           command-line entry for shell scripts (python3 -m pdharness run ...)
  patch    a patch built box by box, subpatches included
  samples  single and double precision bits, raw sample files, float WAV files
  model    the plain per-sample model and the test head that drives it
  rig      hosts (how to start a given Pd), runs of a patch with its input and
           output arrays, and the stream fixtures the integration suites share

The build passes this folder's parent in PYTHONPATH; by hand, set it the same
way (PYTHONPATH=tests)."""
