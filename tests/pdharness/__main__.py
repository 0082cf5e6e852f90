import sys

from pdharness.pd import main

sys.exit(main())
