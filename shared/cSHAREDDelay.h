#pragma once
// Keeps the one user-interface thread responsive: long loops call RegularDoEvents on every pass and
// it lets pending window messages run at most four times a second. Code that calls it must expect
// its own event handlers (a second click, a socket event) to run in between.
class cSHAREDDelay {
public:
    void newDoEvents();       // lets pending window messages run
    void RegularDoEvents();   // the throttle: pumps only when 0.25 s have passed since the last pump
    bool PumpDue() const;     // whether RegularDoEvents would pump now
    void Delay(float DelaySeconds);
    void DoEventss();         // pumps now
    void Sleep(long MS);      // up to 1000 ms one plain sleep; longer ones through Delay

private:
    bool PumpDueAt(float now) const;
    float nextPump_ = 0;      // seconds since midnight before which RegularDoEvents does not pump
};

// The program's shared throttle (listings and copies pump through it).
cSHAREDDelay& SharedDelay();
