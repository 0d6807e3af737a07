# The two commands of the README: `make run` and `make test`; CI also runs `make release-check`
# and `make lint`, and `make tools` builds the tools.
JOBS ?= $(shell nproc)
ROOT := $(CURDIR)

.PHONY: run test tools release-check lint bench fuzz deps format format-check clean

# The sources clang-format keeps in the repository's style.
FORMATTED = find src tests tools bench \( -name '*.h' -o -name '*.cpp' \) -print0

deps:
	@scripts/install-deps.sh

# Starts the viewer on Data/Trees.ksc. Without a display it renders offscreen for a few
# seconds and writes the last frame to build/verdaloom.png. Builds only the program it starts.
run: deps
	cmake --preset release >/dev/null
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  cmake --build --preset release -j $(JOBS) --target verdaloom && \
	  cd $(ROOT) && build/release/src/app/verdaloom; \
	else \
	  cmake --build --preset release -j $(JOBS) --target snapshot && \
	  cd $(ROOT) && SDL_VIDEODRIVER=offscreen build/release/tools/snapshot/snapshot build/verdaloom.png; \
	fi

# The command-line tools of tools/, built in release and each in build/release/tools/<name>/<name>.
TOOLS = icongen kscdump kscedit kscexport xdump treegen worldgen snapshot
tools: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target $(TOOLS)
	@echo "make: the tools are"; for t in $(TOOLS); do echo "  build/release/tools/$$t/$$t"; done

# Formatting first: it takes two seconds and a difference fails the run like a failed test.
test: deps format-check
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

# The release build with GCC and with Clang, warnings as errors, the release tests of the GCC
# build, and the trees and the world of the two builds compared byte for byte. Benchmarks are
# left out, and Clang builds the programs and tools only, to keep CI's time down.
release-check: deps
	cmake --preset ci-gcc >/dev/null
	cmake --build --preset ci-gcc -j $(JOBS)
	ctest --preset ci-gcc -j $(JOBS)
	cmake --preset ci-clang >/dev/null
	cmake --build --preset ci-clang -j $(JOBS)
	JOBS=$(JOBS) tools/treegen/compare-builds.sh build/ci-gcc build/ci-clang

# clang-tidy with the checks of .clang-tidy over src/ and tools/, on the Clang build's compile
# commands (configuring it is enough). `make lint FILES=src/scene/` checks only those sources.
lint: deps
	cmake --preset ci-clang >/dev/null
	scripts/lint.sh build/ci-clang $(JOBS) '$(FILES)'

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then export SDL_VIDEODRIVER=$${SDL_VIDEODRIVER:-offscreen}; fi; \
	for b in $$(find build/release/bench -type f -executable -name 'bench_*' | sort); do \
	  echo "== $$b"; (cd $(ROOT) && $$b) || exit 1; \
	done

fuzz:
	@scripts/install-deps.sh --fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_targets
	@for f in $$(find build/fuzz/tests/fuzz -type f -executable -name 'fuzz_*' | sort); do \
	  name=$$(basename $$f); mkdir -p build/fuzz/corpus/$$name; \
	  echo "== $$f"; $$f -max_total_time=$${FUZZ_SECONDS:-60} build/fuzz/corpus/$$name tests/fuzz/corpus/$$name || exit 1; \
	done

format:
	@$(FORMATTED) | xargs -0 clang-format -i

format-check:
	@$(FORMATTED) | xargs -0 -P $(JOBS) -n 40 clang-format --dry-run -Werror || \
	  { echo "make: sources differ from .clang-format (see above); 'make format' rewrites them"; exit 1; }

clean:
	rm -rf build
