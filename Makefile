# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
ROOT := $(CURDIR)

.PHONY: run test bench fuzz deps format clean

deps:
	@scripts/install-deps.sh

# Starts the viewer on Data/Trees.ksc. Without a display it renders offscreen for a few
# seconds and writes the last frame to build/verdaloom.png.
run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  cd $(ROOT) && build/release/src/app/verdaloom; \
	else \
	  cd $(ROOT) && SDL_VIDEODRIVER=offscreen build/release/tools/snapshot/snapshot build/verdaloom.png; \
	fi

test: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@for b in $$(find build/release/bench -type f -executable -name 'bench_*' | sort); do \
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
	find src tests tools bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
