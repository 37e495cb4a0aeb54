#pragma once

// Arms a crash point in this process: right after its n-th call that changes a file
// (pwrite, ftruncate, fdatasync) from now on, the process kills itself with SIGKILL. What it
// leaves is exactly what a kill from outside at that moment would leave.
void ArmCrashPoint(long n);
