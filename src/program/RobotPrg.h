#pragma once
// Unit RobotPrg: the robot program editor and runner. For now it registers the stream
// types of the program lines; the program dialog's own view types join them when the
// editor exists.

void RegisterRobotPrg();
