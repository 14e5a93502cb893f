# make [EXE=name] [CXX=compiler]: the release engine (the release preset's build: link-time
# and, under g++, profile-guided optimisation) copied beside this makefile as ./name
# (default zarnik). CMake builds it in a folder of its own per compiler under build/; a
# make -jN shares its jobs with that build. make clean removes those folders.
EXE ?= zarnik

# A compiler named on the command line or in the environment goes to CMake; make's own
# default (g++) is left for CMake to choose in its place.
ifeq ($(origin CXX),default)
compiler_option :=
build_dir := build/make
else
compiler_option := -DCMAKE_CXX_COMPILER=$(CXX)
build_dir := build/make-$(subst /,_,$(CXX))
endif

# The variables given here must not reach the make that CMake's build runs.
MAKEOVERRIDES :=

.PHONY: all clean $(EXE)
all: $(EXE)

$(EXE):
	cmake -S . -B $(build_dir) -DCMAKE_BUILD_TYPE=Release -DZARNIK_PGO=ON -DZARNIK_TESTS=OFF $(compiler_option)
	+cmake --build $(build_dir) --target zarnik
	cp -f $(build_dir)/zarnik ./$(EXE)

clean:
	rm -rf build/make build/make-*
