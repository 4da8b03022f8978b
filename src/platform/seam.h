#pragma once

// The process-wide implementation of a seam: the real one unless a test installed its own.
template <typename Interface, typename Real> class Seam {
public:
    static Interface& get() {
        static Real real;
        return s_override ? *s_override : real;
    }
    static void set(Interface* replacement) { s_override = replacement; }

private:
    static inline Interface* s_override = nullptr;
};
