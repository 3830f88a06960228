#pragma once
// The process-wide pseudo-random generator of the randomiser: results 0..32767.

#include <cstdint>
#include <functional>

void SeedRandom(uint32_t seed);
int RandomDraw();
// Replaces the generator (tests); an empty function restores the built-in one.
void SetRandomSource(std::function<int()> source);

// Seeds the generator for its lifetime and then puts it back where it was: what is drawn inside
// can be drawn again from the same seed, and the randomiser's own sequence goes on undisturbed.
// The seed is mixed first, so that seeds close together (1, 2, 3) start far apart: the generator's
// first draws from small seeds are all small.
class SeededDraws {
  public:
    explicit SeededDraws(uint32_t seed);
    ~SeededDraws();
    SeededDraws(const SeededDraws&) = delete;
    SeededDraws& operator=(const SeededDraws&) = delete;

  private:
    uint32_t saved;
};
