"""The robustness suite's paths: the game, its folder and the helpers, from ctest's environment."""
import harness as H

H.install(H.Paths.from_environment())
