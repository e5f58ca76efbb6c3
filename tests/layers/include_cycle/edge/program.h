// The program, which reports failures.
#pragma once
